// The String2Hex and Hex2String pages.

#include "app/form1.h"

void TForm1::Edit3Change() {}

void TForm1::CheckBox2Click() {}

void TForm1::CheckBox3Click() {}

void TForm1::Memo3Change() {}
