/*
 * Finds, keeps and drops passwords by template name, in a map that lasts for the run and, when
 * built with libsecret and a service answers, in the desktop's store. lookup() tries the map first
 * and copies into it what the service returns, so later lookups stay in memory. obtain() asks the
 * user only when lookup() finds nothing, and puts the answer in the map alone; to keep it beyond
 * the run a caller has to use store().
 */
#include "import/password_store.h"

#include "platform/ui/dialog_control.h"
#include "platform/ui/dialogs.h"

#include <QInputDialog>
#include <QLineEdit>

#ifdef AD_HAVE_LIBSECRET
// GLib's headers use "signals" as a name, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")
#endif

namespace ad::import {

namespace {
#ifdef AD_HAVE_LIBSECRET
// A static, so the pointer stays valid for the whole run. Items are found by their "template"
// attribute, and the null name ends the attribute list. With SECRET_SCHEMA_NONE the schema's name
// is matched too, so renaming it would hide passwords stored before.
const SecretSchema *schema()
{
    static const SecretSchema s = {"org.auditdesk.DataSource",
                                   SECRET_SCHEMA_NONE,
                                   {{"template", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SecretSchemaAttributeType(0)}},
                                   0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}
#endif
} // namespace

PasswordStore &PasswordStore::instance()
{
    static PasswordStore store;
    return store;
}

bool PasswordStore::secretServiceAvailable() const
{
#ifdef AD_HAVE_LIBSECRET
    // Without a session bus libsecret would try to launch one; don't.
    if (qEnvironmentVariable("AD_NO_SECRET_SERVICE") == "1" || !qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    // Unset means not asked yet. Only this answer is cached; the environment checks above run at
    // each call.
    if (!m_serviceAnswers) {
        // A bus without a keyring: every store would fail unseen.
        GError *error = nullptr;
        gchar *pw = secret_password_lookup_sync(schema(), nullptr, &error, "template", "", nullptr);
        // Finding no password is not an error for libsecret, so a missing item still counts as an
        // answer.
        m_serviceAnswers = error == nullptr;
        if (error)
            g_error_free(error);
        if (pw)
            secret_password_free(pw);
    }
    return *m_serviceAnswers;
#else
    return false;
#endif
}

QString PasswordStore::notRememberedNote()
{
    return QStringLiteral("本机没有密钥服务，口令只在本次运行中保留，不会记住；下次运行时会再询问。");
}

std::optional<QString> PasswordStore::lookup(const QString &mbmc)
{
    if (m_session.contains(mbmc))
        return m_session.value(mbmc);
#ifdef AD_HAVE_LIBSECRET
    if (secretServiceAvailable()) {
        GError *error = nullptr;
        // Held in a variable so that the bytes behind constData() outlive the call.
        const QByteArray key = mbmc.toUtf8();
        gchar *pw = secret_password_lookup_sync(schema(), nullptr, &error, "template", key.constData(), nullptr);
        if (error)
            g_error_free(error);
        if (pw) {
            const QString result = QString::fromUtf8(pw);
            // A password from libsecret is released with its own function, which clears the memory
            // first.
            secret_password_free(pw);
            m_session.insert(mbmc, result);
            return result;
        }
    }
#endif
    return std::nullopt;
}

void PasswordStore::store(const QString &mbmc, const QString &password)
{
    // Goes into the map first, so the password works for this run even if the service refuses it.
    m_session.insert(mbmc, password);
#ifdef AD_HAVE_LIBSECRET
    if (secretServiceAvailable()) {
        GError *error = nullptr;
        const QByteArray key = mbmc.toUtf8(), pw = password.toUtf8();
        const QByteArray label = QStringLiteral("曜簿数据源口令：%1").arg(mbmc).toUtf8();
        secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), pw.constData(), nullptr, &error,
                                   "template", key.constData(), nullptr);
        if (error) {
            // The service went or refuses: the form says so from now on.
            m_serviceAnswers = false;
            g_error_free(error);
        }
    }
#endif
}

void PasswordStore::forget(const QString &mbmc)
{
    // Must leave the map as well, or lookup() would go on returning it.
    m_session.remove(mbmc);
#ifdef AD_HAVE_LIBSECRET
    if (secretServiceAvailable()) {
        const QByteArray key = mbmc.toUtf8();
        secret_password_clear_sync(schema(), nullptr, nullptr, "template", key.constData(), nullptr);
    }
#endif
}

std::optional<QString> PasswordStore::obtain(const QString &mbmc, const QString &user)
{
    if (auto pw = lookup(mbmc))
        return pw;
    QString value;
    const QString caption = QStringLiteral("数据源口令");
    const QString label = QStringLiteral("请输入用户 %1 的口令：").arg(user);
    // A WidgetResponder means real windows are shown; with another responder the question goes
    // through Dialogs::input.
    if (dynamic_cast<ui::WidgetResponder *>(ui::Dialogs::responder())) {
        // On screen the password is typed into a masked field.
        QInputDialog dialog(ui::ownerFor(nullptr));
        dialog.setWindowTitle(caption);
        dialog.setLabelText(label);
        dialog.setTextEchoMode(QLineEdit::Password);
        ui::standOnTop(dialog);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        value = dialog.textValue();
    } else if (!ui::Dialogs::input(caption, label, value)) {
        return std::nullopt;
    }
    // An accepted empty entry is kept like any other and not asked for again until forget() is
    // called. A cancel returned earlier and left the map unchanged.
    m_session.insert(mbmc, value);
    return value;
}

} // namespace ad::import
