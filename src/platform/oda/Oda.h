// The data-access components in one include.
#pragma once

#include "platform/oda/ConnectDialog.h"
#include "platform/oda/OdaTypes.h"
#include "platform/oda/OraDataSet.h"
#include "platform/oda/OraDriver.h"
#include "platform/oda/OraFields.h"
#include "platform/oda/OraParams.h"
#include "platform/oda/OraSQL.h"
#include "platform/oda/OraSQLMonitor.h"
#include "platform/oda/OraScript.h"
#include "platform/oda/OraSession.h"
#include "platform/oda/OraStoredProc.h"
#include "platform/oda/RowStore.h"
#include "platform/oda/SqlText.h"
