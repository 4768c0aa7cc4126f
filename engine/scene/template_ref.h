#pragma once
// A field that names a template (a spawner's vehicle models, a list's row): written in files as the
// template's name, "ZiU". Reading checks that the template exists and is sound.
#include <string>
#include <utility>

namespace eng {

class Template;

class TemplateRef {
public:
    TemplateRef() = default;
    explicit TemplateRef(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    // The template (Templates::Get), or nullptr (logged) when none is named or it cannot be read.
    const Template* get() const;
    explicit operator bool() const { return !name_.empty(); }
    friend bool operator==(const TemplateRef&, const TemplateRef&) = default;

private:
    std::string name_;
};

}  // namespace eng
