#pragma once
// Client data readers behind one interface.
#include "platform/sources/data_source.h"
