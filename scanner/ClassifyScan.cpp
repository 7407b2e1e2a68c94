/*
 * Joins one file's scan with what the classifier made of it.
 */
#include "scanner/ClassifyScan.h"

ClassifiedFile ClassifyFile(CScanner& scanner, CClassifier& classifier, const std::string& path)
{
    ClassifiedFile out;
    ScanSourceFile(scanner, path, out.scan, classifier);
    // Copied, since the classifier's next Begin() forgets them.
    out.occurrences = classifier.Occurrences();
    out.includes = classifier.Includes();
    return out;
}
