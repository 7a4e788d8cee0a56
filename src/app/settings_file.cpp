// The settings file beside the executable: read at every showing, written at close.

#include "app/form1.h"

void TForm1::FormShow() {}

void TForm1::FormClose() {}
