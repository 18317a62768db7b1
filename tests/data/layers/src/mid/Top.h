#pragma once

#include "mid/Uses.h"
