/*
 * Writes an object id as a URI ending in p or t plus the row, so temporary row 3 ends in t3.
 */
#include "platform/objectstore/ObjectId.h"

namespace platform::objectstore {

std::string ObjectId::uriRepresentation() const {
  return "x-objectstore://" + storeIdentifier + "/" + entityName + "/" + (temporary ? "t" : "p") +
         std::to_string(row);
}

}  // namespace platform::objectstore
