#pragma once

// The icons compiled into quorvex.exe (quorvex.rc).
#define IDI_QUORVEX 1
#define IDI_INVERT 101
#define IDI_MEMO 102
#define IDI_CALC 103
