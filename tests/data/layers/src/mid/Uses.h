#pragma once

#include <vector>

#include "high/Top2.h"
#include "low/Base.h"
#include "mid/Named.h"
#include "moc_Uses.cpp"
