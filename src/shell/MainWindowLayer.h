// Included by every header of the main window's layer. The subsystems and
// the shell's services lie below the main window and reach it only through
// dict::IMainServices: in their targets this header stops the build.
#pragma once

#ifndef QM_MAIN_WINDOW_LAYER
#error \
    "The main window's headers are not for the layers below it: use dict::IMainServices (dictionary/MainWindowAccess.h)"
#endif
