/*
 * Validates an XML file against an XSD schema with libxml2 and returns the errors as text, where
 * an empty result means the file is valid. Each libxml2 object is held by a unique_ptr with its
 * matching free function, so every early return releases whatever was made before it.
 */
#include "SchemaValidation.hpp"

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>
#include <memory>

namespace render {

namespace {

// `sink` is the string that SchemaErrors registers. Each error appends its line number and
// libxml2's message to it.
void Collect(void* sink, xmlErrorPtr error) {
    *static_cast<std::string*>(sink) += std::to_string(error->line) + ": " + error->message;
}

} // namespace

std::string SchemaErrors(const std::filesystem::path& document, const std::filesystem::path& schema) {
    const std::unique_ptr<xmlSchemaParserCtxt, decltype(&xmlSchemaFreeParserCtxt)> parser{
        xmlSchemaNewParserCtxt(schema.c_str()), xmlSchemaFreeParserCtxt};
    const std::unique_ptr<xmlSchema, decltype(&xmlSchemaFree)> compiled{xmlSchemaParse(parser.get()),
                                                                        xmlSchemaFree};
    if (!compiled) {
        return "the schema does not compile: " + schema.string();
    }
    // XML_PARSE_NONET keeps the parser from fetching external resources over the network.
    const std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> parsed{
        xmlReadFile(document.c_str(), nullptr, XML_PARSE_NONET), xmlFreeDoc};
    if (!parsed) {
        return "not well-formed: " + document.string();
    }
    const std::unique_ptr<xmlSchemaValidCtxt, decltype(&xmlSchemaFreeValidCtxt)> validator{
        xmlSchemaNewValidCtxt(compiled.get()), xmlSchemaFreeValidCtxt};
    std::string errors;
    xmlSchemaSetValidStructuredErrors(validator.get(), Collect, &errors);
    // A failed validation that reported no structured error still gives a non-empty result, so
    // callers only need to test for emptiness.
    if (xmlSchemaValidateDoc(validator.get(), parsed.get()) != 0 && errors.empty()) {
        errors = "invalid";
    }
    return errors;
}

} // namespace render
