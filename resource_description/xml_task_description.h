// Reader of a task's resource needs from its XML description.
#ifndef TARVEL_RESOURCE_DESCRIPTION_XML_TASK_DESCRIPTION_H
#define TARVEL_RESOURCE_DESCRIPTION_XML_TASK_DESCRIPTION_H

#include <string>

#include <xercesc/parsers/AbstractDOMParser.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XercesDefs.hpp>

#include "device.h"
#include "task_resource_file.h"

// Remembers the first error the parser reports: without a handler the DOM
// parser keeps a partial tree of a malformed file and says nothing.
class XMLParseErrorRecorder : public xercesc::ErrorHandler {
 public:
  void warning(const xercesc::SAXParseException&) override {}
  void error(const xercesc::SAXParseException& e) override { record(e); }
  void fatalError(const xercesc::SAXParseException& e) override { record(e); }
  void resetErrors() override {
    failed = false;
    firstMessage.clear();
  }

  bool hasErrors() const { return failed; }
  const std::string& getFirstMessage() const { return firstMessage; }

 private:
  void record(const xercesc::SAXParseException& e);

  bool failed = false;
  std::string firstMessage;
};

// An XML file and its parser. Each object holds one reference on the Xerces
// platform, taken in the constructor and given back in the destructor.
class XMLFile {
 public:
  explicit XMLFile(std::string fileName);
  ~XMLFile();
  XMLFile(const XMLFile&) = delete;
  XMLFile& operator=(const XMLFile&) = delete;

 protected:
  std::string fileName;
  xercesc::AbstractDOMParser* parser;
  XMLCh* deviceTag;
  XMLParseErrorRecorder errorRecorder;
  // Bounds entity expansion, so a hostile file cannot exhaust memory.
  xercesc::SecurityManager securityManager;
  XMLCh* resourceTag;
  XMLCh* typeAttribute;
  XMLCh* valueAttribute;
};

// Accepted file: a root element of any name whose direct children are
//   <resource type="KIND" value="CELLS"/>   KIND a cell name of the device model
//   <device value="ID"/>
// Everything else is skipped.
class XMLTaskDescription : public XMLFile, public TaskResourceFile {
 public:
  explicit XMLTaskDescription(std::string fileName, std::string taskName = "",
                              double resourcesMargin = -1.0);

  // 0 on success, -1 when the file is missing, a directory, malformed or
  // holds a value out of range, or when Xerces throws (each but the missing
  // file reported on standard error as "Error parsing file: " and the
  // message); throws std::runtime_error("empty XML document") when the file
  // parses without error but has no root element. Maps are never cleared: a
  // second read adds only kinds not yet present.
  int readResourceFile() override;
};

RBType convertStringToRBType(Device* device, std::string type);

#endif
