#include "CubeLink.h"

bool LinkConnected = false;
