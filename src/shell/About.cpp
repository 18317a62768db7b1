/*
 * Builds a frameless modal login form that a connect dialog creates by class name and then uses to
 * connect its session. Register gives the dialog a factory. setConnectDialog stores the dialog,
 * and DoInit copies into the fields the dialog's captions, server list and retry count, plus the
 * session's user, password, server, option and mode. While the form is open, the net check box and
 * the mode list write straight back to the session. DoConnect pushes the typed values into the
 * session and connects, using up a try on each database error.
 */
#include "shell/About.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/desktop/ShellExecute.h"
#include "platform/dialogs/DialogService.h"
#include "platform/oda/OraSession.h"
#include "resources/Texts.h"
#include "shell/AboutFormU.h"

namespace qm {

// Maps the session's connect mode to the row of coboMode, whose items are added as Normal, SysDBA,
// SysOper; any other mode shows as Normal, row 0.
int ModeIndexOf(int connectMode) {
  switch (connectMode) {
    case oda::cmSysDBA: return 1;
    case oda::cmSysOper: return 2;
    default: return 0;
  }
}

// The reverse of ModeIndexOf: row 2 gives cmSysOper, and any row other than 1 or 2, such as -1,
// gives cmNormal.
int ConnectModeOf(int modeIndex) {
  switch (modeIndex) {
    case 1: return oda::cmSysDBA;
    case 2: return oda::cmSysOper;
    default: return oda::cmNormal;
  }
}

void TIAboutBox::Register() {
  // A second call finds the name already registered and returns, so the factory is installed only
  // once.
  if (oda::TConnectDialog::IsDialogClassRegistered(QStringLiteral("TIAboutBox"))) return;
  oda::TConnectDialog::RegisterDialogClass(QStringLiteral("TIAboutBox"), [] {
    // Each form the dialog asks for is built new, parented to whatever window is active at that
    // moment, and handed over as a TConnectForm.
    return std::unique_ptr<oda::TConnectForm>(new TIAboutBox(QApplication::activeWindow()));
  });
}

TIAboutBox::TIAboutBox(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("IAboutBox"));
  setModal(true);

  auto* panel = new QFrame(this);
  panel->setObjectName(QStringLiteral("paMain"));
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Raised);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(panel);

  auto* title = new QLabel(QStringLiteral("<b>Quillmoor</b>"), panel);
  QFont tf = title->font();
  tf.setPointSizeF(tf.pointSizeF() * 1.6);
  title->setFont(tf);
  auto* versionCaption = new QLabel(QStringLiteral("Version "), panel);
  labVersion = new QLabel(panel);
  labVersion->setObjectName(QStringLiteral("labVersion"));
  auto* link = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(texts::AboutUrl()), panel);
  link->setObjectName(QStringLiteral("labLink"));
  link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  // Clicking the link emits linkActivated, which hands the URL to ShellOpenUrl.
  connect(link, &QLabel::linkActivated, this, [](const QString& url) { ShellOpenUrl(url); });

  lbUsername = new QLabel(panel);
  lbPassword = new QLabel(panel);
  lbServer = new QLabel(panel);
  edUsername = new QLineEdit(panel);
  edUsername->setObjectName(QStringLiteral("edUsername"));
  edPassword = new QLineEdit(panel);
  edPassword->setObjectName(QStringLiteral("edPassword"));
  edPassword->setEchoMode(QLineEdit::Password);
  edServer = new QComboBox(panel);
  edServer->setObjectName(QStringLiteral("edServer"));
  edServer->setEditable(true);
  // The server box accepts free text but never adds what is typed to its list.
  edServer->setInsertPolicy(QComboBox::NoInsert);
  // The buddies let a mnemonic in the captions that DoInit sets later move the focus to the
  // matching field.
  lbUsername->setBuddy(edUsername);
  lbPassword->setBuddy(edPassword);
  lbServer->setBuddy(edServer);

  chboNet = new QCheckBox(QStringLiteral("Net option"), panel);
  chboNet->setObjectName(QStringLiteral("chboNet"));
  chboNet->setToolTip(
      QStringLiteral("Direct mode: connects without the Oracle client.\n"
                     "Write the server as machine, port and instance separated by colons (host:1521:ORCL)."));
  auto* lbMode = new QLabel(QStringLiteral("Mode"), panel);
  coboMode = new QComboBox(panel);
  coboMode->setObjectName(QStringLiteral("coboMode"));
  coboMode->addItems({QStringLiteral("Normal"), QStringLiteral("SysDBA"), QStringLiteral("SysOper")});
  lbMode->setBuddy(coboMode);

  btConnect = new QPushButton(panel);
  btConnect->setObjectName(QStringLiteral("btConnect"));
  // Connect is the default button, so Enter in a field starts DoConnect; the other buttons are
  // kept from becoming default.
  btConnect->setDefault(true);
  btConnect->setAutoDefault(true);
  btCancel = new QPushButton(panel);
  btCancel->setObjectName(QStringLiteral("btCancel"));
  btCancel->setAutoDefault(false);
  btOK = new QPushButton(QStringLiteral("&OK"), panel);
  btOK->setFlat(true);
  btOK->setAutoDefault(false);
  btCancel2 = new QPushButton(QStringLiteral("&Cancel"), panel);
  btCancel2->setFlat(true);
  btCancel2->setAutoDefault(false);
  // They do what Connect and Cancel do: one pair on the form is enough.
  btOK->hide();
  btCancel2->hide();

  auto* grid = new QGridLayout(panel);
  grid->setContentsMargins(16, 12, 16, 12);
  auto* head = new QHBoxLayout;
  head->addWidget(title);
  head->addStretch();
  head->addWidget(versionCaption);
  head->addWidget(labVersion);
  grid->addLayout(head, 0, 0, 1, 3);
  grid->addWidget(lbUsername, 1, 0);
  grid->addWidget(edUsername, 1, 1, 1, 2);
  grid->addWidget(lbPassword, 2, 0);
  grid->addWidget(edPassword, 2, 1, 1, 2);
  grid->addWidget(lbServer, 3, 0);
  grid->addWidget(edServer, 3, 1, 1, 2);
  grid->addWidget(lbMode, 4, 0);
  grid->addWidget(coboMode, 4, 1);
  grid->addWidget(chboNet, 4, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btOK);
  buttons->addWidget(btCancel2);
  buttons->addStretch();
  buttons->addWidget(btConnect);
  buttons->addWidget(btCancel);
  grid->addLayout(buttons, 5, 0, 1, 3);
  grid->addWidget(link, 6, 0, 1, 3);
  grid->setColumnMinimumWidth(1, 180);

  connect(btConnect, &QPushButton::clicked, this, &TIAboutBox::DoConnect);
  connect(btOK, &QPushButton::clicked, this, &TIAboutBox::DoConnect);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btCancel2, &QPushButton::clicked, this, &QDialog::reject);
  connect(chboNet, &QCheckBox::clicked, this, &TIAboutBox::chboNetClick);
  // activated fires only on a user's choice, so the index that DoInit sets in code does not write
  // back to the session.
  connect(coboMode, &QComboBox::activated, this, &TIAboutBox::coboModeChange);

  // The size must be final before centring, because the move uses rect().center().
  adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

oda::TOraSession* TIAboutBox::session() const {
  // Null when no dialog has been set or the dialog has since been destroyed, which QPointer
  // reports as null; every handler checks for this.
  return connectDialog_ ? connectDialog_->Connection() : nullptr;
}

void TIAboutBox::setConnectDialog(oda::TConnectDialog* dialog) {
  connectDialog_ = dialog;
  // Must come before execute. Without it the form shows only the version, and tries_ stays 0, so
  // the first failed connect closes the form.
  DoInit();
}

// True only when DoConnect accepted the form, that is, after a successful connect.
bool TIAboutBox::execute() { return exec() == QDialog::Accepted; }

void TIAboutBox::DoInit() {
  labVersion->setText(GetAppVersion());
  if (!connectDialog_) return;
  tries_ = connectDialog_->Retries();
  setWindowTitle(connectDialog_->Caption());
  lbUsername->setText(connectDialog_->UsernameLabel());
  lbPassword->setText(connectDialog_->PasswordLabel());
  lbServer->setText(connectDialog_->ServerLabel());
  btConnect->setText(connectDialog_->ConnectButton());
  btCancel->setText(connectDialog_->CancelButton());
  // The list is replaced, not merged, so calling DoInit again does not duplicate servers.
  edServer->clear();
  edServer->addItems(connectDialog_->GetServerList());
  oda::TOraSession* s = session();
  if (!s) return;
  edUsername->setText(s->Username());
  edPassword->setText(s->Password());
  edServer->setEditText(s->Server());
  chboNet->setChecked(s->Options().Net());
  // Switching the option off and back re-initialises the client layer.
  s->Options().setNet(false);
  s->Options().setNet(chboNet->isChecked());
  // With a known user but no password the cursor goes to the password field; the widget is kept so
  // that showEvent can set the focus again once the form is visible.
  initialFocus_ = (!edUsername->text().isEmpty() && edPassword->text().isEmpty()) ? edPassword : nullptr;
  if (initialFocus_) initialFocus_->setFocus();
  coboMode->setCurrentIndex(ModeIndexOf(s->ConnectMode()));
}

void TIAboutBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (initialFocus_) initialFocus_->setFocus();
  // Cleared so that the focus is placed only on the first show after DoInit.
  initialFocus_ = nullptr;
}

void TIAboutBox::chboNetClick() {
  // clicked comes only from the user, so the session's option follows each click at once, not only
  // at connect time.
  if (oda::TOraSession* s = session()) s->Options().setNet(chboNet->isChecked());
}

void TIAboutBox::coboModeChange(int index) {
  if (oda::TOraSession* s = session()) s->setConnectMode(oda::TConnectMode(ConnectModeOf(index)));
}

void TIAboutBox::DoConnect() {
  oda::TOraSession* s = session();
  if (!s) return;
  try {
    // Any open connection is closed first, so the new user, password and server take effect.
    s->Disconnect();
    s->setPassword(edPassword->text());
    // Server and user are trimmed; the password is taken exactly as typed.
    s->setServer(edServer->currentText().trimmed());
    s->setUsername(edUsername->text().trimmed());
    s->PerformConnect();
    // The password lives on in the session only.
    if (!connectDialog_->SavePassword()) edPassword->clear();
    accept();
  } catch (const oda::EDatabaseError& e) {
    // Only database errors use up a try: with Retries 3, the third failure leaves 0 and closes the
    // form with Cancel.
    --tries_;
    if (const auto* ora = dynamic_cast<const oda::EOraError*>(&e)) {
      // The listed codes move the focus to the field the user should correct before trying again;
      // any other code leaves the focus where it is.
      switch (ora->ErrorCode()) {
        case 1005: edPassword->setFocus(); break;
        case 1017:
          if (focusWidget() != edUsername) edPassword->setFocus();
          break;
        case 12154:
        case 12203: edServer->setFocus(); break;
        default: break;
      }
    }
    ShowError(e.Message());
    if (tries_ <= 0) reject();
  } catch (const std::exception& e) {
    // Other exceptions are shown but use up no try and leave the form open.
    ShowError(QString::fromLocal8Bit(e.what()));
  }
}

}  // namespace qm
