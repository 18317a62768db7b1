// The dictionary routines in one include.
#pragma once

#include "dictionary/DictLists.h"
#include "dictionary/DictReaders.h"
#include "dictionary/DictSource.h"
#include "dictionary/DictText.h"
#include "dictionary/MainWindowAccess.h"
#include "dictionary/TableScript.h"
