#pragma once
// The two command references and which controller models each covers: the
// colour document the models from the QKT6350 on, the other one the older
// models. A document holds every command of the vocabulary that at least one
// of its models runs.
#include <QString>
#include <vector>

struct TCommandDocument {
    QString fileName; // in the documentation folder
    QString title;
    std::vector<int> models; // controller model ids
};

// "Color Vyla Commands.pdf" first, then "Vyla Commands.pdf".
std::vector<TCommandDocument> CommandDocuments();

// Whether a controller model runs the command with these letters (as the
// command table's code begins; the two "IP" rows share theirs). The
// vocabulary is that of the newest firmware: a command is left out for a
// model only where the model lacks what the command needs (Java, Unicode
// fonts, the SD card, Ethernet, colour scan lines, the QKT6390's touch and
// encoder rows, a PCAP touch controller).
bool ModelRunsCommand(int model, const QString &letters);

// Whether the document lists the command: one of its models runs it.
bool DocumentHoldsCommand(const TCommandDocument &document, const QString &letters);
