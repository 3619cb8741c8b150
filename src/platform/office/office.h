#pragma once
// OOXML spreadsheets and documents, and the Excel and Word stand-ins.
