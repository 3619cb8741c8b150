#pragma once
// The query window's two audit-method dialogs: 存入审计方法库 stores the
// selected target's conditions as a named method, 调入审计方法 replaces them
// with a stored method's rows.

#include "platform/db/database.h"
#include "query/method_library.h"

#include <QDialog>
#include <QTableWidget>
#include <functional>

class QAbstractItemView;
class QLineEdit;
class QMimeData;
class QPushButton;

namespace ad::query {

// A refusal as information, a database failure as an error with its
// statement.
void reportMethodFailure(const std::exception &e, QWidget *parent);

// A table whose drags carry the text of one column of the dragged row under
// a format of its own, so that a drop target takes only its drags.
class DragTable : public QTableWidget {
public:
    DragTable(int columns, QString format, int textColumn, QWidget *parent = nullptr);
    const QString &format() const { return m_format; }
    // The dragged text when the data came from a table of this format.
    static QString draggedText(const QMimeData *data, const QString &format);
    // A drag event on a drop target's viewport: drags of `format` are
    // accepted and a drop hands its text and position to `dropped`. True
    // when the event was taken.
    static bool takeDrop(QEvent *event, const QString &format,
                         const std::function<void(const QString &text, const QPoint &at)> &dropped);

protected:
    QMimeData *mimeData(const QList<QTableWidgetItem *> &items) const override;

private:
    QString m_format;
    int m_textColumn;
};

class Tzfindf5 : public QDialog {
    Q_OBJECT
public:
    Tzfindf5(db::DatabasePtr project, QString knamec, int klx, QWidget *parent = nullptr);

    void setValues(const QString &name, const Sensitivity &sensitive);
    void Button1Click();  // 确定: stores, or says why not and stays open

    QLineEdit *Edit1 = nullptr;  // 方法名称
    QLineEdit *Edit2 = nullptr;  // 敏感时间
    QLineEdit *Edit3 = nullptr;  // 敏感科目
    QLineEdit *Edit4 = nullptr;  // 敏感数字
    QLineEdit *Edit5 = nullptr;  // 敏感事项
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;

private:
    db::DatabasePtr m_db;
    QString m_knamec;
    int m_klx;
};

class Tzfindf9 : public QDialog {
    Q_OBJECT
public:
    Tzfindf9(db::DatabasePtr project, QString knamec, int klx, QWidget *parent = nullptr);

    void zshow();         // the list: one line per stored condition row
    void Button1Click();  // 确定: recalls the method of the current line

    QTableWidget *DBGrid1 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;

private:
    db::DatabasePtr m_db;
    QString m_knamec;
    int m_klx;
};

} // namespace ad::query
