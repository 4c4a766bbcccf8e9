// Opens a document with the desktop's opener and tells, once the opener has answered, whether
// the document could be shown. Starting the opener is not enough: it starts even when no
// program can show the document, and only its exit status says so. The opener is "xdg-open",
// or "gio open" where xdg-open is not installed; it is looked up on PATH at every request.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace vilkora {

class TDocumentOpener : public QObject {
  Q_OBJECT
 public:
  explicit TDocumentOpener(QObject* parent) : QObject(parent) {}

  // Asks the desktop to show the document at path. failed runs on this object's thread when
  // the document does not exist, no opener is installed, or the opener exits with a failure.
  void Open(const QString& path, std::function<void()> failed);
};

}  // namespace vilkora
