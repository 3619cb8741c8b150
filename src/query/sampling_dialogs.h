#pragma once

#include "platform/db/database.h"

#include <QDialog>

class QButtonGroup;
class QLabel;
class QListWidget;
class QSpinBox;

namespace ad::query {

// The parameter dialogs a condition row of the query window is given a
// sampling kind through. Each hands back its values after it closes; the
// opener writes the kind word and condition() as the row's value.

// PPS抽样参数设置
class Tzfindf3 : public QDialog {
    Q_OBJECT
public:
    explicit Tzfindf3(QWidget *parent = nullptr);
    int risk = -1;   // 1, 2, 3 for 10%, 5%, 2.5%; -1 after 放弃
    int error = 0;   // percent; 0 after 放弃
    // "风险=…%,误差=…%", empty after 放弃.
    QString condition() const;
    QButtonGroup *risks() const { return m_risks; }
    QSpinBox *errorSpin() const { return m_error; }

private:
    QButtonGroup *m_risks = nullptr;
    QSpinBox *m_error = nullptr;
};

// 固定样本容量抽样设置
class TWfindsxcyF : public QDialog {
    Q_OBJECT
public:
    explicit TWfindsxcyF(QWidget *parent = nullptr);
    QString reliability = "99%", expected = "0.25%", tolerable = "1%";
    QString condition() const;
    QButtonGroup *reliabilities() const { return m_rel; }
    QListWidget *expectedList() const { return m_expected; }
    QListWidget *tolerableList() const { return m_tolerable; }

private:
    QButtonGroup *m_rel = nullptr;
    QListWidget *m_expected = nullptr, *m_tolerable = nullptr;
};

// 停走抽样参数设置
class TWfindtzcyF : public QDialog {
    Q_OBJECT
public:
    explicit TWfindtzcyF(QWidget *parent = nullptr);
    QString reliability = "97.5%", tolerable = "1%", errors = "0";
    QString condition() const;
    QButtonGroup *reliabilities() const { return m_rel; }
    QSpinBox *tolerableSpin() const { return m_tolerable; }
    QSpinBox *errorsSpin() const { return m_errors; }

private:
    QButtonGroup *m_rel = nullptr;
    QSpinBox *m_tolerable = nullptr, *m_errors = nullptr;
};

// 发现抽样参数设置: the rates offered follow the population of the field
// on the target, counted as the run counts (rows with a value).
class TWfindfxcyF : public QDialog {
    Q_OBJECT
public:
    TWfindfxcyF(db::Database &project, const QString &knamec, int klx, const QString &zdnamec,
                QWidget *parent = nullptr);
    QString reliability, rate;
    qint64 population = 0;
    QString condition() const;
    QSpinBox *reliabilitySpin() const { return m_rel; }
    QListWidget *rates() const { return m_rates; }

private:
    void take();
    QSpinBox *m_rel = nullptr;
    QListWidget *m_rates = nullptr;
};

// Rows of the target whose field holds a value (and, for a number, not 0).
qint64 samplingPopulation(db::Database &project, const QString &knamec, int klx, const QString &zdnamec);

} // namespace ad::query
