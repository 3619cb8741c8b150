#include "platform/office/office.h"
