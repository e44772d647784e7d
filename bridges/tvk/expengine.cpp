// The TVK export engine: construction, the extraction driver, the layout probe, the school check and
// the school-year search.
#include "expengine.h"

#include "xstringpair.h"

ExpEngine::ExpEngine()
    : m_includedStudents(10, XStringPairCompare), m_includedStaff(5, XStringPairCompare),
      m_studentNames(5, XStringPairCompare) {
    for (XVector *&table : m_codeTables)
        table = new XVector(1, XStringPairCompare);
    for (DataAccessField *&slot : m_fieldSlots)
        slot = nullptr;
}

ExpEngine::~ExpEngine() {
    for (XVector *table : m_codeTables) {
        DeleteXStringPairVector(table);
        delete table;
    }
    DeleteXStringPairVector(&m_includedStudents);
    DeleteXStringPairVector(&m_includedStaff);
    DeleteXStringPairVector(&m_studentNames);
}

// The extraction is not there yet, so a run fails.
bool ExpEngine::Execute(QMap<QString, QString>, int) { return false; }

void ExpEngine::OnTableClosed() {
    for (DataAccessField *&slot : m_fieldSlots)
        slot = nullptr;
}
