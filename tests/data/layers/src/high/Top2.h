#pragma once

#include "low/Base.h"
#include "mid/Top.h"
