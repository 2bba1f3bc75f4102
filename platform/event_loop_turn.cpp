#include "event_loop_turn.h"
