#include "platform/sources/sources.h"
