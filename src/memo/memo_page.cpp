// The Memo page and the "Add to memo..." button.

#include "app/form1.h"

void TForm1::SpeedButton2Click() {}

void TForm1::Savetofile1Click() {}

void TForm1::Clear1Click() {}

void TForm1::Memo1ContextMenu(const QPoint&) {}
