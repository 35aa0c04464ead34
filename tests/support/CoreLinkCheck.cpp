// Links every object of the core library and nothing of the window side: a core file that needs Qt Gui
// or Widgets fails this link, and the test beside it checks that only Qt Core is loaded.

int main() { return 0; }
