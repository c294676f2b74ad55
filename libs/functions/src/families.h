// The family tables of the registry. Each family file ends with a constant table of its entries and one
// function returning it; registry.cpp lists these functions in registration order.
#pragma once

#include "tabryn/functions/families/family_tables.h"
