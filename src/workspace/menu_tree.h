#pragma once
// The menu table moved to the shell services so that the help pages can be
// generated from it.
#include "app/menu_tree.h"
