#pragma once

class Form1Window;
class TMemo;

// The context-menu key and Shift+F10 in Memo1 open its menu at the memo's top-left corner
// (Memo1ContextMenu, with the corner in viewport coordinates as a right-click gives them).
// Bound once with the other handlers.
void WatchMemoMenuKeys(TMemo* memo, Form1Window* window);

// The save dialog's remembered full path and file type, as at the start of a run.
void ForgetSaveDialogChoice();
