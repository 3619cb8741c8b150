#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets: small sound files of each
kind and the damaged inputs that once broke a reader. Run from this folder;
the output is committed, so rerun only to change it."""
import io
import os
import struct
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    folder = os.path.join(HERE, 'corpus', target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def dbf(fields, records, count=None):
    """dBASE III with language driver 0x7A (GBK); fields: (name, type, width, decimals)."""
    rec_len = 1 + sum(f[2] for f in fields)
    head_len = 32 + 32 * len(fields) + 1
    n = len(records) if count is None else count
    out = struct.pack('<BBBBIHH20x', 3, 124, 1, 1, n, head_len, rec_len)
    out = out[:29] + b'\x7a' + out[30:]
    for name, typ, width, dec in fields:
        out += struct.pack('<11sc4xBB14x', name.encode(), typ.encode(), width, dec)
    out += b'\r'
    for r in records:
        out += b' ' + b''.join(v.encode('gb18030').ljust(f[2])[:f[2]] for v, f in zip(r, fields))
    return out + b'\x1a'


fields = [('KMBH', 'C', 10, 0), ('JFJE', 'N', 16, 2), ('PZRQ', 'D', 8, 0)]
rows = [('1001', '1993.63', '20230105'), ('100201', '-500.00', '20230131')]
put('dbase', 'sound.dbf', dbf(fields, rows))
# Amounts as clients write them: full-width digits, brackets, currency, a letter O.
put('dbase', 'odd_amounts.dbf', dbf(fields, [('1001', '１９９３.６３', '20230105'), ('1002', '(500.00)', '2023013'),
                                            ('1122', '¥1000.00', '00000000'), ('2202', '1O0.00', '20231232')]))
# A header counting fewer records than the file holds, and more.
put('dbase', 'count_short.dbf', dbf(fields, rows, count=1))
put('dbase', 'count_long.dbf', dbf(fields, rows, count=5))
put('dbase', 'type_nul.dbf', dbf([('KMBH', '\0', 10, 0)], [('1001',)]))

put('text', 'sound.txt', '1001,1993.63,2023-01-05\r\n"100201",-500,2023-01-31\r\n'.encode('gbk'))
put('text', 'odd_amounts.txt', '1001,１９９３.６３,2023-01-05\r\n1002,"1 000.00",2023-02-30\r\n1122,(500.00),x\r\n'.encode('gbk'))
put('text', 'open_quote.txt', '1001,"12.5,2023-01-05\r\n1002,7,2023-01-06\r\n'.encode('gbk'))

for i, sql in enumerate([
        "SELECT KMBH, SUM(JFJE) AS J INTO T1 FROM PZK WHERE PZRQ LIKE '2023*' GROUP BY KMBH",
        "UPDATE PZK INNER JOIN T1 ON PZK.KMBH = T1.KMBH SET PZK.ZY = LEFT(T1.KMBH, 4) & '-' & MID(ZY, 2, 3)",
        "SELECT TOP 5 IIF(JFJE > 0, 'J', 'D'), #2023-01-31# FROM PZK WHERE KMBH IN ('1001', '1002')",
        "SELECT " + "(" * 3000 + "1" + ")" * 3000 + " FROM PZK",
        "SELECT " + "-" * 5000 + "1 FROM PZK"]):
    put('jet', 'statement%d.sql' % i, sql.encode())

CT = '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' \
     '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' \
     '<Default Extension="xml" ContentType="application/xml"/>%s</Types>'
RELS = '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">%s</Relationships>'
REL = '<Relationship Id="%s" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/%s" Target="%s"/>'
MAIN = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'


def package(parts):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, 'w', zipfile.ZIP_DEFLATED) as z:
        for name, data in parts:
            z.writestr(name, data)
    return buf.getvalue()


def xlsx(sheet, sst=None):
    over = '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>' \
           '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
    rels = REL % ('rId1', 'worksheet', 'worksheets/sheet1.xml')
    parts = [('[Content_Types].xml', CT % over),
             ('_rels/.rels', RELS % (REL % ('rId1', 'officeDocument', 'xl/workbook.xml'))),
             ('xl/workbook.xml', '<workbook xmlns="%s" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
                                 '<sheets><sheet name="数据" sheetId="1" r:id="rId1"/></sheets></workbook>' % MAIN),
             ('xl/worksheets/sheet1.xml', sheet)]
    if sst is not None:
        rels += REL % ('rId2', 'sharedStrings', 'sharedStrings.xml')
        parts.append(('xl/sharedStrings.xml', sst))
    parts.append(('xl/_rels/workbook.xml.rels', RELS % rels))
    return package(parts)


def sheet(cells):
    return '<worksheet xmlns="%s"><sheetData><row r="1">%s</row></sheetData></worksheet>' % (MAIN, cells)


put('xlsx', 'sound.xlsx', xlsx(sheet('<c r="A1" t="s"><v>0</v></c><c r="B1"><v>12.5</v></c><c r="C1"><f>SUM(B1,2)*2</f></c>'),
                               '<sst xmlns="%s"><si><t>银行存款</t></si></sst>' % MAIN))
put('xlsx', 'deep_brackets.xlsx', xlsx(sheet('<c r="A1"><f>%s1%s</f></c>' % ('(' * 10000, ')' * 10000))))
put('xlsx', 'many_minus.xlsx', xlsx(sheet('<c r="A1"><f>%s1</f></c>' % ('-' * 30000))))
put('xlsx', 'spaces.xlsx', xlsx(' ' * (64 << 20)))
put('xlsx', 'shared_strings.xlsx', xlsx(sheet('<c r="A1" t="s"><v>2999999</v></c>'),
                                        '<sst xmlns="%s">%s</sst>' % (MAIN, '<si/>' * 3000000)))
put('xlsx', 'not_a_zip.xlsx', '这不是工作簿'.encode())

W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main'


def docx(body):
    over = '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
    return package([('[Content_Types].xml', CT % over),
                    ('_rels/.rels', RELS % (REL % ('rId1', 'officeDocument', 'word/document.xml'))),
                    ('word/document.xml', '<w:document xmlns:w="%s"><w:body>%s</w:body></w:document>' % (W, body))])


P = '<w:p><w:r><w:t>审计说明</w:t></w:r></w:p>'
put('docx', 'sound.docx', docx(P + '<w:tbl><w:tr><w:tc>%s</w:tc></w:tr></w:tbl>' % P))
put('docx', 'nested_tables.docx', docx('<w:tbl><w:tr><w:tc>' * 40000 + P + '</w:tc></w:tr></w:tbl>' * 40000))
put('docx', 'nested_controls.docx', docx('<w:sdt><w:sdtContent>' * 200000 + P + '</w:sdtContent></w:sdt>' * 200000))
put('docx', 'nested_links.docx', docx('<w:p>' + '<w:hyperlink>' * 200000 + '<w:r><w:t>x</w:t></w:r>' + '</w:hyperlink>' * 200000 + '</w:p>'))
put('docx', 'bad_attribute.docx', docx('<w:p w:x=></w:p>'))

# Paradox: a header too short, and one whose block size points past the end.
put('paradox', 'short.db', b'\x00\x08\x00\x08\x00\x00\x00\x00')
put('paradox', 'bad_blocks.db', struct.pack('<HHIBBHHH', 8, 2048, 1, 0, 2, 100, 1, 3) + b'\x00' * 2040)
