#pragma once

// What the client and the shell hold of the desktop print agent: start it,
// stop it. The agent itself lives with printing.
class QVTPrintAgent
{
public:
    virtual ~QVTPrintAgent() = default;
    virtual void run() = 0;
    virtual void close() = 0;
};
