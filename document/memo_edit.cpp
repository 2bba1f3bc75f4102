#include "memo_edit.h"
