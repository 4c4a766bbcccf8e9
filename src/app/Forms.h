// The program's windows. They are created once at start-up in a fixed order and live until the
// program ends; the members are destroyed in the reverse order, the main window last (it owns
// the table the other windows show). The windows reach one another through this set: the main
// window's menu shows the others.
#pragma once

#include <memory>

#include "Unit1.h"
#include "Unit2.h"
#include "Unit5.h"
#include "Unit6.h"
#include "Unit7.h"
#include "Unit8.h"
#include "Unit9.h"

namespace vilkora {

struct TForms {
  std::unique_ptr<TForm1> Form1;                // main window
  std::unique_ptr<TForm2> Form2;                // maintenance window
  std::unique_ptr<TForm5> Form5;                // search window
  std::unique_ptr<TForm6> Form6;                // filter builder
  std::unique_ptr<TForm7> Form7;                // About window
  std::unique_ptr<TForm8> Form8;                // picture window
  std::unique_ptr<TQuickReport9> QuickReport9;  // record report

  // Creates the windows in their order and wires the About window to the picture window. The
  // secondary windows stay hidden until shown.
  void Create();
  ~TForms();
};

}  // namespace vilkora
