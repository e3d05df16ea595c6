#include "access/main_window.h"

// Connects the main menu's entries for the screens of this folder.
void wireWorkflowEntries(TFrm_main &)
{
}
