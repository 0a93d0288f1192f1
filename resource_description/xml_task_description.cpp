#include "xml_task_description.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>

#include "number_text.h"

using namespace xercesc;

namespace {

// A local-code-page copy of a Xerces string, released on every way out.
class LocalText {
 public:
  explicit LocalText(const XMLCh* text)
      : text(XMLString::transcode(text, XMLPlatformUtils::fgMemoryManager)) {}
  ~LocalText() { XMLString::release(&text, XMLPlatformUtils::fgMemoryManager); }
  LocalText(const LocalText&) = delete;
  LocalText& operator=(const LocalText&) = delete;
  std::string str() const { return text ? std::string(text) : std::string(); }

 private:
  char* text;
};

XMLCh* newXercesString(const char* text) {
  return XMLString::transcode(text, XMLPlatformUtils::fgMemoryManager);
}

void releaseXercesString(XMLCh*& text) {
  if (text) XMLString::release(&text, XMLPlatformUtils::fgMemoryManager);
}

void reportParseError(const std::string& message) {
  std::cerr << "Error parsing file: " << message << std::flush;
}

// Handles an exception of Xerces while the platform is still up: its
// message lives in Xerces memory and must not outlive this object's
// reference on the platform.
template <typename XercesException>
int reportXercesException(const XercesException& e) {
  reportParseError(LocalText(e.getMessage()).str());
  return -1;
}

bool fitsInInt(double value) {
  return value >= static_cast<double>(std::numeric_limits<int>::min()) &&
         value <= static_cast<double>(std::numeric_limits<int>::max());
}

}  // namespace

void XMLParseErrorRecorder::record(const SAXParseException& e) {
  if (failed) return;
  failed = true;
  std::ostringstream message;
  message << LocalText(e.getMessage()).str() << " (line " << e.getLineNumber() << ", column "
          << e.getColumnNumber() << ")";
  firstMessage = message.str();
}

XMLFile::XMLFile(std::string fileName)
    : fileName(std::move(fileName)),
      parser(nullptr),
      deviceTag(nullptr),
      resourceTag(nullptr),
      typeAttribute(nullptr),
      valueAttribute(nullptr) {
  XMLPlatformUtils::Initialize();
  try {
    XercesDOMParser* domParser = new XercesDOMParser();
    parser = domParser;
    domParser->setErrorHandler(&errorRecorder);
    parser->setSecurityManager(&securityManager);
    deviceTag = newXercesString("device");
    resourceTag = newXercesString("resource");
    typeAttribute = newXercesString("type");
    valueAttribute = newXercesString("value");
  } catch (...) {
    releaseXercesString(deviceTag);
    releaseXercesString(resourceTag);
    releaseXercesString(typeAttribute);
    releaseXercesString(valueAttribute);
    delete parser;
    XMLPlatformUtils::Terminate();
    throw;
  }
}

XMLFile::~XMLFile() {
  releaseXercesString(deviceTag);
  releaseXercesString(resourceTag);
  releaseXercesString(typeAttribute);
  releaseXercesString(valueAttribute);
  delete parser;  // releases the parsed document with it
  XMLPlatformUtils::Terminate();
}

XMLTaskDescription::XMLTaskDescription(std::string fileName, std::string taskName,
                                       double resourcesMargin)
    : XMLFile(std::move(fileName)), TaskResourceFile(std::move(taskName), resourcesMargin) {}

int XMLTaskDescription::readResourceFile() {
  std::ifstream existence(fileName);
  if (!existence.is_open()) {
    std::cerr << "ERROR: XML file does not exist!" << std::endl;
    return -1;
  }

  const double margin = effectiveResourcesMargin();
  std::cout << std::endl;
  std::cout << "-----------------------------------------------------------" << std::endl;
  std::cout << "Parsing file " << fileName << std::endl;
  std::cout << "Resource margin is set to " << margin << "%" << std::endl;

  parser->setValidationScheme(AbstractDOMParser::Val_Never);
  parser->setDoNamespaces(false);
  parser->setDoSchema(false);
  parser->setLoadExternalDTD(false);
  // Nothing outside the file itself is ever fetched: no schema, no external entity.
  parser->setLoadSchema(false);
  parser->setDisableDefaultEntityResolution(true);

  installNewDevice();

  // A directory opens as a stream but cannot be read; Xerces would say so
  // too, but leaks its reader when that read fails.
  std::error_code statusError;
  if (std::filesystem::is_directory(fileName, statusError)) {
    reportParseError(fileName + " is a directory");
    return -1;
  }

  try {
    errorRecorder.resetErrors();
    parser->parse(fileName.c_str());
    // A malformed file leaves a partial tree, or none when it fails before
    // its root element; counting it would pass off half a description as a
    // whole one, and calling it empty would hide the parser's own error.
    if (errorRecorder.hasErrors()) {
      reportParseError(errorRecorder.getFirstMessage());
      return -1;
    }
    DOMDocument* document = parser->getDocument();
    DOMElement* root = document ? document->getDocumentElement() : nullptr;
    if (root == nullptr) throw std::runtime_error("empty XML document");

    DOMNodeList* children = root->getChildNodes();
    const XMLSize_t count = children->getLength();
    for (XMLSize_t i = 0; i < count; ++i) {
      DOMNode* node = children->item(i);
      if (node->getNodeType() != DOMNode::ELEMENT_NODE) continue;
      DOMElement* element = static_cast<DOMElement*>(node);

      if (XMLString::equals(element->getTagName(), resourceTag)) {
        LocalText type(element->getAttribute(typeAttribute));
        LocalText value(element->getAttribute(valueAttribute));
        // A missing or empty value reads as 0.
        double cells = text_to_double(value.str());
        RBType kind = device->getRBType(type.str());
        Cell cell = device->getCell(kind);
        if (cell.isSentitiveToResourceMargin()) cells = (margin * cells) / 100 + cells;

        if (!std::isfinite(cells) || !fitsInInt(std::ceil(cells))) {
          reportParseError("value \"" + value.str() + "\" of resource " + type.str() +
                           " is out of range");
          return -1;
        }
        // Kinds without cells in a column (processing system, clocking, empty
        // columns) occupy no whole column of their own.
        const int perColumn = cell.getNbCellsPerColumn();
        const int columns =
            perColumn > 0 ? static_cast<int>(std::ceil(cells / static_cast<double>(perColumn))) : 0;
        physicalResources.insert({kind, columns});
        staticResources.insert({kind, static_cast<int>(std::ceil(cells))});
      } else if (XMLString::equals(element->getTagName(), deviceTag)) {
        LocalText id(element->getAttribute(valueAttribute));
        setDeviceID(id.str());
      }
    }

    try {
      convertAllResourceMaps();
    } catch (const std::overflow_error&) {
      reportParseError("folded slice count is out of range");
      return -1;
    }
  } catch (const XMLException& e) {
    return reportXercesException(e);
  } catch (const DOMException& e) {
    // The DOM builder throws these from inside the parse, for instance for
    // an XML version it does not support.
    return reportXercesException(e);
  } catch (const SAXException& e) {
    return reportXercesException(e);
  } catch (const OutOfMemoryException& e) {
    return reportXercesException(e);
  }
  return 0;
}

RBType convertStringToRBType(Device* device, std::string type) {
  return device->getRBType(std::move(type));
}
