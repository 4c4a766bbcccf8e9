#include "Application.h"

#include <QFont>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

#include "IcebergClassicoStyle.h"

namespace vilkora {

namespace {

void LoadQtTranslation(QApplication& application) {
  // Owned by the application, so the translation lives exactly as long as the program.
  auto* translator = new QTranslator(&application);
  if (translator->load(QStringLiteral("qtbase_hu"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(translator);
}

// The windows name the fonts of the platform they were designed on; these are the installed
// fonts with the same metrics (Liberation) or the closest look.
void MapWindowFonts() {
  QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
  QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
  QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
  QApplication::setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
}

}  // namespace

void StartUp(QApplication& application) {
  LoadQtTranslation(application);
  MapWindowFonts();
  ApplyIcebergClassico(application);
  QApplication::setApplicationName(QStringLiteral("Vilkora"));
  QGuiApplication::setDesktopFileName(QStringLiteral("vilkora"));
}

void ShowException(const std::exception& error) {
  QMessageBox box(QMessageBox::Critical, QApplication::applicationName(),
                  QString::fromUtf8(error.what()), QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
}

}  // namespace vilkora
