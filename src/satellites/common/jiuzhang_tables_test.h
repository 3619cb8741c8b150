#pragma once
// The dBASE tables of a 九章 package as the tests write them.

#include "platform/sources/dbf_writer.h"
#include "platform/sys/encoding.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <cmath>
#include <vector>

namespace ad::satellites::testing {

inline const std::vector<sources::DbfField> kAccount = {{"科目编号", 'C', 20}, {"科目名称", 'C', 40}};
inline const std::vector<sources::DbfField> kOpening = {{"KMBH", 'C', 20}, {"NCYE", 'N', 16, 2}};
inline const std::vector<sources::DbfField> kDetail = {{"日期", 'D', 8}, {"凭证号数", 'C', 10}, {"余额", 'N', 16, 2}};
inline const std::vector<sources::DbfField> kVoucher = {{"凭证号数", 'C', 10}, {"借方金额", 'N', 16, 2}};

// Rows of text cells. A cell of an N field that is no number ("****") is
// written as it stands, as a package leaves a figure that did not fit.
inline void table(const QString &path, const std::vector<sources::DbfField> &fields, const QVector<QStringList> &rows)
{
    sources::DbfWriter w(path, fields, 2023, 12, 31);
    for (const QStringList &r : rows) {
        for (int i = 0; i < r.size(); ++i) {
            const auto &f = fields[size_t(i)];
            QByteArray v = sys::toGb18030(r[i]);
            bool number = false;
            const double d = r[i].toDouble(&number);
            if (f.type == 'N' && number) {
                w.money(i, std::llround(d * 100));
                continue;
            }
            if (f.type == 'N')
                v = v.rightJustified(f.width, ' ');
            if (f.type == 'D')
                w.date(i, v.toStdString());
            else
                w.text(i, std::string_view(v.constData(), size_t(v.size())));
        }
        w.endRow();
    }
    w.close();
}

} // namespace ad::satellites::testing
