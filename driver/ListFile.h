#pragma once
// The list file's reading lives in settings/; the drift's ignore list still
// includes it from here.

#include "settings/ListFile.h"
