#pragma once

#include "simcommon/SafeXml.hpp"

#include <string>

namespace simcommon {

// Builds a document in the invoice namespace through libxml2, which does all escaping.
class TXmlBuilder {
public:
    explicit TXmlBuilder(const char* rootName);

    xmlNode* Root() const noexcept { return FRoot; }
    xmlNode* Add(xmlNode* parent, const char* name);
    xmlNode* AddText(xmlNode* parent, const char* name, const std::string& text);
    // Empty values are left out, as the schemas make every optional attribute non-empty when present.
    void Set(xmlNode* element, const char* name, const std::string& value);
    std::string Text() const;

private:
    TXmlDocPtr FDocument;
    xmlNode* FRoot;
    xmlNs* FNamespace;
};

} // namespace simcommon
