/*
 * Checks TIAboutBox as the login form of a TConnectDialog. The form is found by its registered
 * class name and takes its labels from the dialog. It builds its server list from an aliases file
 * and from earlier logins, and maps the session's connect mode both ways. It moves the focus
 * according to the error of a failed connect, closes after three wrong passwords, and offers a
 * saved password again only when SavePassWord is set. Most tests pair a session with a dialog
 * through Login and attach a form with setConnectDialog before looking at its widgets.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>

#include "platform/oda/ConnectDialog.h"
#include "platform/oda/OraSession.h"
#include "services/uniRegistry.h"
#include "shell/About.h"
#include "shell/ShellTestSupport.h"
#include "shell/frmMDIMain.h"
#include "support/ScriptedDialogs.h"

namespace qm {
namespace {

// Holds a session and the connect dialog bound to it; the dialog names its form class by string,
// which must match a registered class.
struct Login {
  oda::TOraSession session;
  oda::TConnectDialog dialog;
  Login() {
    dialog.setConnection(&session);
    dialog.setDialogClass(QStringLiteral("TIAboutBox"));
  }
};

TEST(LoginForm, IsFoundByClassNameAndTakesTheDialogsTexts) {
  // Registration must come before the lookup by name on the next line can succeed.
  TIAboutBox::Register();
  EXPECT_TRUE(oda::TConnectDialog::IsDialogClassRegistered(QStringLiteral("TIAboutBox")));
  Login l;
  TIAboutBox form;
  form.setConnectDialog(&l.dialog);
  EXPECT_EQ(form.windowTitle(), "Connect");
  EXPECT_EQ(form.lbUsername->text(), "User Name");
  EXPECT_EQ(form.lbPassword->text(), "Password");
  EXPECT_EQ(form.lbServer->text(), "Server");
  EXPECT_EQ(form.btConnect->text(), "Connect");
  EXPECT_EQ(form.btCancel->text(), "Cancel");
  EXPECT_EQ(form.labVersion->text(), "5.9 (Build: 0.41)");
  EXPECT_EQ(form.RemainingTries(), 3);
  EXPECT_EQ(form.edPassword->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
}

TEST(LoginForm, ShowsOnePairOfButtons) {
  Login l;
  TIAboutBox form;
  form.setConnectDialog(&l.dialog);
  form.show();
  test::WaitFor([&] { return form.isVisible(); });
  QStringList shown;
  // findChildren also returns hidden buttons, so only visible ones are collected, and exactly
  // Connect then Cancel must remain.
  for (QPushButton* b : form.findChildren<QPushButton*>())
    if (b->isVisible()) shown << b->text();
  EXPECT_EQ(shown, (QStringList{"Connect", "Cancel"}));
}

// A first start offers the databases the client knows; later the ones
// used before come first.
TEST(LoginForm, ServerListOffersKnownDatabasesThenUsedOnes) {
  // The aliases file lives in the per-user config folder under Quillmoor and holds name=path
  // lines.
  const QString config =
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Quillmoor");
  QDir().mkpath(config);
  QFile aliases(config + QStringLiteral("/aliases.ini"));
  ASSERT_TRUE(aliases.open(QIODevice::WriteOnly));
  // The ';' line is a comment and is skipped, and the blanks around '=' are trimmed, so "hr =
  // /data/hr.db" offers "hr".
  aliases.write("sales=/data/sales.db\n; a comment\nhr = /data/hr.db\n");
  aliases.close();
  {
    Login l;
    TIAboutBox form;
    form.setConnectDialog(&l.dialog);
    QStringList offered;
    for (int i = 0; i < form.edServer->count(); ++i) offered << form.edServer->itemText(i);
    // demo comes first, then the aliases in file order.
    EXPECT_EQ(offered, (QStringList{"demo", "sales", "hr"}));
  }
  Login l;
  l.session.setServer(QStringLiteral("hr"));
  // Each RememberLogin records the session's current server as used; after "hr" and then
  // "/tmp/other.db", the newest comes first, and "hr" is not listed a second time among the known
  // ones.
  l.dialog.RememberLogin();
  l.session.setServer(QStringLiteral("/tmp/other.db"));
  l.dialog.RememberLogin();
  TIAboutBox form;
  form.setConnectDialog(&l.dialog);
  QStringList offered;
  for (int i = 0; i < form.edServer->count(); ++i) offered << form.edServer->itemText(i);
  EXPECT_EQ(offered, (QStringList{"/tmp/other.db", "hr", "demo", "sales"}));
}

TEST(LoginForm, UserWithoutPasswordPutsTheFocusOnThePassword) {
  Login l;
  // A user name without a password makes the password field the one that gets the focus on show.
  l.session.setUsername(QStringLiteral("DEMO"));
  l.session.setServer(QStringLiteral("demo"));
  TIAboutBox form;
  form.setConnectDialog(&l.dialog);
  form.show();
  test::WaitFor([&] { return form.isVisible(); });
  EXPECT_EQ(form.focusWidget(), form.edPassword);
  EXPECT_EQ(form.edUsername->text(), "DEMO");
  EXPECT_EQ(form.edServer->currentText(), "demo");
}

TEST(LoginForm, ModeListMapsBothWaysAndActsAtOnce) {
  const struct {
    oda::TConnectMode mode;
    const char* entry;
  } cases[] = {{oda::cmNormal, "Normal"}, {oda::cmSysDBA, "SysDBA"}, {oda::cmSysOper, "SysOper"}};
  for (const auto& c : cases) {
    Login l;
    l.session.setConnectMode(c.mode);
    TIAboutBox form;
    form.setConnectDialog(&l.dialog);
    EXPECT_EQ(form.coboMode->currentText(), c.entry);
  }
  Login l;
  l.session.setConnectMode(oda::cmSysDBA);
  TIAboutBox form;
  form.setConnectDialog(&l.dialog);
  // setCurrentIndex alone does not emit activated in Qt, so the signal is emitted by hand; index 2
  // is SysOper in the table above.
  form.coboMode->setCurrentIndex(2);
  emit form.coboMode->activated(2);
  EXPECT_EQ(l.session.ConnectMode(), oda::cmSysOper);
  // Clicking the check box must set the session's Net option at once, without a connect.
  form.chboNet->click();
  EXPECT_TRUE(l.session.Options().Net());
}

TEST(LoginForm, ErrorNumbersMoveTheFocus) {
  test::ScriptedDialogs dialogs;
  Login l;
  TIAboutBox form;
  form.setConnectDialog(&l.dialog);
  form.show();
  test::WaitFor([&] { return form.isVisible(); });

  form.edUsername->setText(QStringLiteral("DEMO"));
  form.edPassword->setText(QStringLiteral("x"));
  form.edServer->setEditText(QStringLiteral("no_such_db"));
  form.edUsername->setFocus();
  // The unknown server gives an error whose text holds 12154, and the focus moves to the server
  // field.
  form.DoConnect();  // 12154
  EXPECT_EQ(form.focusWidget(), form.edServer);

  form.edServer->setEditText(QStringLiteral("demo"));
  form.edUsername->setFocus();
  // Here the error text holds 01017, and the focus stays on the user name that had it.
  form.DoConnect();  // 1017 while the user name has the focus
  EXPECT_EQ(form.focusWidget(), form.edUsername);
  ASSERT_EQ(dialogs.texts().size(), 2);
  EXPECT_TRUE(dialogs.texts()[0].contains("12154"));
  EXPECT_TRUE(dialogs.texts()[1].contains("01017"));
  EXPECT_TRUE(form.isVisible());
  // Two failed attempts leave one of the three tries.
  EXPECT_EQ(form.RemainingTries(), 1);
}

TEST(LoginForm, ThreeWrongPasswordsCloseTheFormWithNoFurtherBox) {
  test::ScriptedDialogs dialogs;
  TforMDIMain w;
  int errorsWhileOpen = -1;
  // OnModal runs this when the modal form opens, so the clicks happen while ConnectDBExecute is
  // still waiting on it.
  test::OnModal<TIAboutBox>([&](TIAboutBox* form) {
    form->edUsername->setText(QStringLiteral("DEMO"));
    form->edServer->setEditText(QStringLiteral("demo"));
    for (int i = 0; i < 3; ++i) {
      form->edPassword->setText(QStringLiteral("wrong%1").arg(i));
      form->btConnect->click();
    }
    // The count is taken inside the callback so it shows that all three boxes came while the form
    // was open.
    errorsWhileOpen = int(dialogs.texts().size());
  });
  w.ConnectDBExecute();
  EXPECT_EQ(errorsWhileOpen, 3);
  const QStringList texts = dialogs.texts();
  ASSERT_EQ(texts.size(), 3);  // the form's own boxes, and no "Operation aborted" after them
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(dialogs.shown()[i].kind, test::ShownDialog::Kind::Error);
    EXPECT_TRUE(texts[i].contains("01017")) << texts[i].toStdString();
    EXPECT_FALSE(texts[i].contains("wrong")) << "a typed password is never shown";
  }
  EXPECT_FALSE(w.orseMain->Connected());
  EXPECT_EQ(w.windowTitle(), "Quillmoor 5.9 (Build: 0.41)");
}

TEST(LoginForm, PasswordIsOfferedAgainOnlyWithSavePassword) {
  for (bool save : {false, true}) {
    test::ScriptedDialogs dialogs;
    // The setting is written before the main window is built, so the window reads the value for
    // this round.
    WriteRegBool(QStringLiteral("SavePassWord"), save);
    TforMDIMain w;
    test::OnModal<TIAboutBox>([&](TIAboutBox* form) {
      form->edUsername->setText(QStringLiteral("DEMO"));
      form->edServer->setEditText(QStringLiteral("demo"));
      form->edPassword->setText(test::DemoPassword());
      form->btConnect->click();
    });
    w.ConnectDBExecute();
    ASSERT_TRUE(w.orseMain->Connected()) << dialogs.texts().join('|').toStdString();
    w.DisconnectExecute();
    // The "unset" value tells a callback that never ran apart from an empty password field.
    QString offered = QStringLiteral("unset");
    test::OnModal<TIAboutBox>([&](TIAboutBox* form) {
      offered = form->edPassword->text();
      form->btCancel->click();
    });
    w.ConnectDBExecute();
    EXPECT_EQ(offered, save ? test::DemoPassword() : QString()) << "SavePassWord " << save;
    EXPECT_TRUE(dialogs.texts().isEmpty()) << "Cancel is no error";
  }
}

}  // namespace
}  // namespace qm
