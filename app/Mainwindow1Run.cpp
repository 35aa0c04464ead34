// The main window's start buttons: the run itself is BatchRun's; this is what it reads from the window.

#include "app/Mainwindow1.h"
#include "controls/Pcvfadebutton.h"
#include "controls/SortedListBox.h"
#include "convert/BatchRun.h"

// The run mode travels in the start buttons' Tag: 1 on Button11 means hand every result to the library.

void TMainForm1::Button10Click(QObject*)
{
    Button10->SetTag(1);
    Button11->SetTag(0);
    Button0Click(Button10);
}

void TMainForm1::Button11Click(QObject*)
{
    Button10->SetTag(0);
    Button11->SetTag(1);
    Button0Click(Button11);
}

void TMainForm1::Button0Click(QObject*)
{
    BatchHost host;
    host.window = this;
    host.programFolder = programFolder_;
    host.state = this;
    host.entryCount = [this] { return int(ListBox1->Items().size()); };
    host.entry = [this](int index) { return ListBox1->Items().at(std::size_t(index)); };
    host.settings = [this] { return CurrentSettings(); };
    host.registerWithLibrary = [this] { return Button11->Tag() == 1; };
    BatchRun(std::move(host)).Execute();
}
