#pragma once
// Where the statement of a failed database operation goes: the statement
// log, never the user's message (DbError::fullText()).

#include <QString>

namespace ad::db {

// Names, while it lives, what the program is doing on this thread
// ("审计抽样"): DbError::fullText() called meanwhile says that it did not
// finish. The outermost one counts, as it is what the user asked for.
class Doing {
public:
    explicit Doing(const QString &what);
    ~Doing();
    Doing(const Doing &) = delete;
    Doing &operator=(const Doing &) = delete;
    static QString current();

private:
    QString m_what;
    Doing *m_outer;
};

// logs/statements.log in the configuration folder.
QString statementLogPath();

// Appends the message and the statement to the statement log; false when it
// cannot be written (a link is not written through).
bool logStatement(const QString &message, const QString &statement);

} // namespace ad::db
