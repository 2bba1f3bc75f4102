#include "message_dialogs.h"
