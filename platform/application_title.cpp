#include "application_title.h"
