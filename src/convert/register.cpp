// The register inversion and calculator buttons of the Convertor page.

#include "app/form1.h"

void TForm1::SpeedButton1Click() {}

void TForm1::SpeedButton3Click() {}
