/*
 * A row of tool buttons that drive a dataset through a data link: each click calls one dataset
 * method, and the link's activation, data and editing notifications re-evaluate which buttons are
 * enabled. Buttons are created in TNavigateBtn order, so index i of FButtons, kGlyphs and the
 * hints list refer to the same button. Dataset calls run through RunReported, so failures go to
 * the error report, and deleting can first ask the confirm prompt.
 */
#include "DBNavigator.h"

#include <QHBoxLayout>
#include <QToolButton>

#include "DataSet.h"

namespace tdb::dbc {

namespace {

// The hints of the program's navigator.
const QStringList kDefaultHints = {
    QStringLiteral("Első rekord|Első rekord !"),
    QStringLiteral("Előző rekord|Előző rekord !"),
    QStringLiteral("Következő rekord|Következő rekord !"),
    QStringLiteral("Utolsó rekord|Utolsó rekord !"),
    QStringLiteral("Új rekord|Új rekord !"),
    QStringLiteral("Rekord törlése|Rekord törlése !"),
    QStringLiteral("Rekord szerkesztése|Rekord szerkesztése !"),
    QStringLiteral("Rekord tárolása|Rekord tárolása !"),
    QStringLiteral("Elvetés|Elvetés !"),
    QStringLiteral("Frissítés|Frissítés !"),
};

// Button texts, indexed in TNavigateBtn order like the buttons themselves.
const std::array<QString, kNavigateButtonCount> kGlyphs = {
    QStringLiteral("|\u25C0"), QStringLiteral("\u25C0"), QStringLiteral("\u25B6"), QStringLiteral("\u25B6|"),
    QStringLiteral("+"),       QStringLiteral("\u2212"), QStringLiteral("\u25B2"), QStringLiteral("\u2714"),
    QStringLiteral("\u2716"),  QStringLiteral("\u21BB"),
};

}  // namespace

class TDBNavigator::TLink : public da::TDataLink {
 public:
  explicit TLink(TDBNavigator& navigator) : FNavigator(navigator) {}

 protected:
  void ActiveChanged() override { FNavigator.UpdateButtons(); }
  void DataSetChanged() override { FNavigator.UpdateButtons(); }
  void EditingChanged() override { FNavigator.UpdateButtons(); }

 private:
  TDBNavigator& FNavigator;
};

TDBNavigator::TDBNavigator(QWidget* parent) : QWidget(parent), FLink(std::make_unique<TLink>(*this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (size_t i = 0; i < FButtons.size(); ++i) {
    auto* button = new QToolButton(this);
    button->setText(kGlyphs[i]);
    // The buttons never take focus, so clicking one leaves keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    const auto which = static_cast<TNavigateBtn>(i);
    connect(button, &QToolButton::clicked, this, [this, which] { BtnClick(which); });
    layout->addWidget(button);
    FButtons[i] = button;
  }
  // Until a dataset is active, UpdateButtons leaves every button disabled.
  SetHints(kDefaultHints);
  UpdateButtons();
}

// The link goes first, so no notification reaches a half-destroyed navigator.
TDBNavigator::~TDBNavigator() { FLink.reset(); }

// The buttons are refreshed at once instead of waiting for a link notification.
void TDBNavigator::SetDataSource(da::TDataSource* source) {
  FLink->SetDataSource(source);
  UpdateButtons();
}

da::TDataSource* TDBNavigator::DataSource() const { return FLink->DataSource(); }

// Each hint is split at its first '|': the part before it becomes tooltip and accessible name, the
// part after it status tip and description. "A|B" gives A and B; a hint without '|' serves as
// both, and a missing entry clears the texts.
void TDBNavigator::SetHints(const QStringList& hints) {
  FHints = hints;
  for (size_t i = 0; i < FButtons.size(); ++i) {
    const QString hint = i < static_cast<size_t>(hints.size()) ? hints[static_cast<qsizetype>(i)] : QString();
    const qsizetype bar = hint.indexOf(u'|');
    const QString shortText = bar < 0 ? hint : hint.left(bar);
    const QString longText = bar < 0 ? hint : hint.mid(bar + 1);
    FButtons[i]->setToolTip(shortText);
    FButtons[i]->setStatusTip(longText);
    FButtons[i]->setAccessibleName(shortText);
    FButtons[i]->setAccessibleDescription(longText);
  }
}

// Without an active dataset all stay disabled. Otherwise First and Prior are off at Bof, Next and
// Last off at Eof, Insert needs CanModify, Delete also needs Bof and Eof not both set, Edit is off
// while editing, Post and Cancel work only while editing, and Refresh only while not.
void TDBNavigator::UpdateButtons() {
  da::TDataSet* dataSet = FLink->Active() ? FLink->DataSet() : nullptr;
  std::array<bool, kNavigateButtonCount> enabled{};
  if (dataSet != nullptr) {
    const bool editing = FLink->Editing();
    const bool canModify = dataSet->CanModify();
    const bool atStart = dataSet->Bof();
    const bool atEnd = dataSet->Eof();
    enabled = {!atStart, !atStart, !atEnd, !atEnd,
               canModify, canModify && !(atStart && atEnd), canModify && !editing,
               editing, editing, !editing};
  }
  for (size_t i = 0; i < FButtons.size(); ++i) FButtons[i]->setEnabled(enabled[i]);
}

void TDBNavigator::BtnClick(TNavigateBtn button) {
  da::TDataSet* dataSet = FLink->Active() ? FLink->DataSet() : nullptr;
  if (dataSet == nullptr) return;
  // The prompt is asked only when FConfirmDelete is set and a prompt exists; a declined prompt
  // returns before any dataset call.
  if (button == TNavigateBtn::nbDelete && FConfirmDelete && FConfirmPrompt &&
      !FConfirmPrompt(this, kDeleteRecordQuestion))
    return;
  RunReported(this, FErrorReport, [&] {
    switch (button) {
      case TNavigateBtn::nbFirst: dataSet->First(); break;
      case TNavigateBtn::nbPrior: dataSet->Prior(); break;
      case TNavigateBtn::nbNext: dataSet->Next(); break;
      case TNavigateBtn::nbLast: dataSet->Last(); break;
      case TNavigateBtn::nbInsert: dataSet->Insert(); break;
      case TNavigateBtn::nbDelete: dataSet->Delete(); break;
      case TNavigateBtn::nbEdit: dataSet->Edit(); break;
      case TNavigateBtn::nbPost: dataSet->Post(); break;
      case TNavigateBtn::nbCancel: dataSet->Cancel(); break;
      case TNavigateBtn::nbRefresh: dataSet->Refresh(); break;
    }
  });
}

}  // namespace tdb::dbc
