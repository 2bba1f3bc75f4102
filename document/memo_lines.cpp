#include "memo_lines.h"
