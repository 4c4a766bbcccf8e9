// The program's windows. They are created once at start-up in a fixed order and live until the
// program ends; the members are destroyed in the reverse order, the main window last. The
// windows reach one another through this set: the main window's menu shows the others.
#pragma once

#include <QDialog>
#include <memory>

#include "Unit1.h"
#include "Unit7.h"
#include "Unit8.h"

namespace vilkora {

struct TForms {
  std::unique_ptr<TForm1> Form1;  // main window
  // The table windows. The menu item that shows one of them is enabled while it is present.
  std::unique_ptr<QDialog> Form2;  // maintenance window
  std::unique_ptr<QDialog> Form5;  // search window
  std::unique_ptr<QDialog> Form6;  // filter builder
  std::unique_ptr<TForm7> Form7;   // About window
  std::unique_ptr<TForm8> Form8;   // picture window

  // Creates the windows in their order and wires the About window to the picture window. The
  // secondary windows stay hidden until shown.
  void Create();
};

}  // namespace vilkora
