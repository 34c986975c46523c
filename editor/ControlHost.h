#pragma once

#include "framework/ParaType.h"

class FileDialogOwner_i;

// What the editor's controls read from the plug-in object besides values:
// the facts of a parameter (by the editor's edit index), the texts of an
// enumerated parameter, and the way to send the plug-in a GUI command.
//
// User-interface thread only.
class ControlHost_i {
public:
    virtual ~ControlHost_i() = default;
    virtual int getParaLowValue(int local) = 0;
    virtual int getParaHighValue(int local) = 0;
    // Decimals of a number; the entry width of an enumerated parameter.
    virtual int getParaPrecision(int local) = 0;
    virtual ParaType_t getParaType(int local) = 0;
    // The entries of an enumerated parameter, back to back, each as wide as
    // the precision; null for other parameters.
    virtual const char* getParaEnuValPtr(int local) = 0;
    // The integer value of the parameter.
    virtual int getParaVal(int local) = 0;
    // Runs a numbered editor command now; true when the command is known.
    virtual bool processGUICmd(int command, int a, int b, void* p) = 0;
    // Queues a numbered command for the plug-in's idle side (appended, also
    // when an equal one is pending); false when the queue dropped it.
    virtual bool holdCmdtoGUI(int command, int a, int b) = 0;
    // The owner of the file choosers that the controls run.
    virtual FileDialogOwner_i* getFileDialogOwner() = 0;
};
