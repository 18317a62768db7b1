#pragma once

#include "Base.h"
#include "mid/Uses.h"
